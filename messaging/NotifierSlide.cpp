#include "NotifierSlide.h"

#include "AppSettings.h"
#include "NotifierHost.h"
#include "ScreenTwips.h"

#include <array>

namespace {

// A rectangle that has no area (left equals right, or top equals bottom) counts as
// none.
NotifierRect zeroWhenEmpty(const NotifierRect &r)
{
    if (r.left == r.right || r.top == r.bottom)
        return {};
    return r;
}

int rounded(double twips)
{
    return int(ScreenTwips::roundHalfEven(twips));
}

} // namespace

NotifierSurroundings NotifierSurroundings::fromScreen(const QRect &full, const QRect &available, const QRect &trayIcon,
                                                      double twipsPerPixel)
{
    NotifierSurroundings s;
    s.twipsPerPixel = twipsPerPixel;
    s.screenWidth = full.width();
    s.screenHeight = full.height();
    const int w = s.screenWidth;
    const int h = s.screenHeight;

    // The available area relative to the screen, as left/top/right/bottom edges; an
    // area the screen does not hold leaves the whole screen available.
    QRect inner = available.intersected(full);
    if (inner.isEmpty())
        inner = full;
    const int availLeft = inner.left() - full.left();
    const int availTop = inner.top() - full.top();
    const int availRight = availLeft + inner.width();
    const int availBottom = availTop + inner.height();

    struct Strip {
        NotifierRect rect;
        int thickness;
    };
    // In the order that wins a tie.
    const std::array<Strip, 4> strips{{
        {{0, availBottom, w, h}, h - availBottom},
        {{0, 0, w, availTop}, availTop},
        {{0, 0, availLeft, h}, availLeft},
        {{availRight, 0, w, h}, w - availRight},
    }};

    const bool trayKnown = trayIcon.isValid() && !trayIcon.isEmpty();
    const QPoint trayCentre = trayIcon.center() - full.topLeft();
    const Strip *chosen = nullptr;
    for (const Strip &strip : strips) {
        if (strip.thickness <= 0)
            continue;
        if (trayKnown) {
            const QRect area(strip.rect.left, strip.rect.top, strip.rect.right - strip.rect.left,
                             strip.rect.bottom - strip.rect.top);
            if (area.contains(trayCentre)) {
                chosen = &strip;
                break;
            }
        }
        if (!chosen || strip.thickness > chosen->thickness)
            chosen = &strip;
    }
    if (chosen)
        s.taskbar = chosen->rect;

    if (trayKnown) {
        const QRect local = trayIcon.translated(-full.topLeft());
        s.trayArea = {local.left(), local.top(), local.left() + local.width(), local.top() + local.height()};
    }
    return s;
}

void NotifierSlide::Timer::setEnabled(bool on)
{
    if (on && !enabled)
        ++starts;
    enabled = on;
}

NotifierSlide::NotifierSlide(NotifierHost &host)
    : m_host(host)
{
}

void NotifierSlide::Form_Load()
{
    m_taskbarEdge = EdgeBottom;
}

void NotifierSlide::ShowNotifier(bool keepPosition, const NotifierSurroundings &surroundings)
{
    m_tmrHide.setEnabled(false);
    m_tmrShow.setEnabled(false);
    m_tmrWait.setEnabled(false);
    m_hideRequested = false;
    m_unloaded = false;

    m_twipsPerPixel = surroundings.twipsPerPixel > 0 ? surroundings.twipsPerPixel : 15.0;
    const int w = surroundings.screenWidth;
    const int h = surroundings.screenHeight;

    // The taskbar, or a 20-pixel bar along the bottom when there is none.
    m_taskbarRect = zeroWhenEmpty(surroundings.taskbar);
    m_taskbarEdge = EdgeBottom;
    if (m_taskbarRect.isAllZero())
        m_taskbarRect = {0, h - 20, w, h};

    // A later match replaces an earlier one.
    const NotifierRect &r = m_taskbarRect;
    if (r.bottom >= h && r.left <= 0 && r.right >= w)
        m_taskbarEdge = EdgeBottom;
    if (r.top <= 0 && r.left <= 0 && r.right >= w)
        m_taskbarEdge = EdgeTop;
    if (r.left <= 0 && r.top <= 0 && r.bottom >= h)
        m_taskbarEdge = EdgeLeft;
    if (r.right >= w && r.top <= 0 && r.bottom >= h)
        m_taskbarEdge = EdgeRight;

    // The tray area, or a strip one pixel above the taskbar's bottom at the right end.
    m_trayAreaRect = zeroWhenEmpty(surroundings.trayArea);
    if (m_trayAreaRect.isAllZero()) {
        m_trayAreaRect.right = w;
        m_trayAreaRect.bottom = h;
        m_trayAreaRect.top = m_taskbarRect.bottom - 1;
        m_trayAreaRect.left = w - int(ScreenTwips::roundHalfEven(kWidth / m_twipsPerPixel));
    }

    // Hidden behind the taskbar, next to the tray area.
    const NotifierRect &t = m_trayAreaRect;
    int left = 0;
    int top = 0;
    switch (m_taskbarEdge) {
    case EdgeTop:
        left = rounded(twips(t.right) - kWidth);
        top = rounded(twips(t.top) + twips(t.bottom) - kHeight);
        break;
    case EdgeBottom:
        left = rounded(twips(t.right) - kWidth);
        top = rounded(twips(t.top));
        break;
    case EdgeLeft:
        left = rounded(twips(t.right) - kWidth);
        top = rounded(twips(t.bottom) - kHeight);
        break;
    case EdgeRight:
        left = rounded(twips(t.left));
        top = rounded(twips(t.bottom) - kHeight);
        break;
    }
    if (!keepPosition) {
        m_left = left;
        m_top = top;
    }
    m_visible = true;
    m_tmrShow.setEnabled(true);
}

NotifierSlide::SlideStep NotifierSlide::showStep()
{
    // Out of the taskbar: on until the toast has left the tray area's far edge.
    const NotifierRect &t = m_trayAreaRect;
    switch (m_taskbarEdge) {
    case EdgeTop: return {twips(t.bottom), &m_top, kStep, +1};
    case EdgeBottom: return {twips(t.top), &m_top, kHeight - kStep, -1};
    case EdgeLeft: return {twips(t.right), &m_left, kStep, +1};
    case EdgeRight: break;
    }
    return {twips(t.left), &m_left, kWidth - kStep, -1};
}

NotifierSlide::SlideStep NotifierSlide::hideStep()
{
    // Back behind the taskbar: on until the toast lies beyond the tray area's near edge.
    const NotifierRect &t = m_trayAreaRect;
    switch (m_taskbarEdge) {
    case EdgeTop: return {twips(t.top), &m_top, kHeight, -1};
    case EdgeBottom: return {twips(t.top), &m_top, -kStep, +1};
    case EdgeLeft: return {twips(t.left), &m_left, kWidth + kStep, -1};
    case EdgeRight: break;
    }
    return {twips(t.left), &m_left, -kStep, +1};
}

bool NotifierSlide::slide(const SlideStep &step)
{
    // Moving forward the slide ends once the limit lies before the moving edge; moving
    // back, once it lies behind it. The tick that ends the slide does not move.
    const int at = *step.position + step.offset;
    const bool ended = step.direction > 0 ? step.limit < at : step.limit > at;
    if (!ended)
        *step.position += step.direction * kStep;
    return ended;
}

void NotifierSlide::tmrShow_Timer()
{
    if (m_host.MustQuit()) {
        Form_Unload();
        return;
    }
    if (slide(showStep())) {
        m_tmrShow.setEnabled(false);
        m_tmrWait.setEnabled(true);
    }
}

void NotifierSlide::tmrWait_Timer()
{
    m_tmrWait.setEnabled(false);
    m_tmrHide.setEnabled(m_host.settings().AutoHideNotifier);
}

void NotifierSlide::tmrHide_Timer()
{
    if (m_host.MustQuit()) {
        Form_Unload();
        return;
    }
    if (slide(hideStep())) {
        m_tmrShow.setEnabled(false);
        m_tmrHide.setEnabled(false);
        m_tmrWait.setEnabled(false);
        m_visible = false;
    }
}

void NotifierSlide::startHiding()
{
    m_tmrHide.setEnabled(true);
    m_tmrWait.setEnabled(false);
    m_tmrShow.setEnabled(false);
}

void NotifierSlide::Form_Click()
{
    startHiding();
    if (m_hideRequested)
        return;
    m_hideRequested = true;
    m_host.ShowNextMessage(m_senderAddress, false);
}

void NotifierSlide::Form_MouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton || m_hideRequested)
        return;
    m_hideRequested = true;
    startHiding();
}

void NotifierSlide::lblClose_Click()
{
    startHiding();
}

void NotifierSlide::Form_Unload()
{
    m_visible = false;
    m_tmrShow.setEnabled(false);
    m_tmrHide.setEnabled(false);
    m_tmrWait.setEnabled(false);
    m_unloaded = true;
}
