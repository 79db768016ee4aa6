#pragma once

#include <QRect>
#include <QString>
#include <Qt>

class NotifierHost;

// A screen rectangle in pixels whose right and bottom lie just outside it (so a bar
// across a screen of width W ends at right = W).
struct NotifierRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool isAllZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const NotifierRect &) const = default;
};

// What the toast learns of the screen each time it starts: the screen's size, the
// rectangles of the taskbar and of the tray area (all zeros when unknown) in pixels
// relative to the screen's top left, and the twips per pixel.
struct NotifierSurroundings {
    int screenWidth = 0;
    int screenHeight = 0;
    NotifierRect taskbar;
    NotifierRect trayArea;
    double twipsPerPixel = 15.0;

    // Linux has no taskbar window to ask: the taskbar is the strip that the panels
    // take from the screen (its full geometry less its available geometry). Of
    // several strips, the one holding the tray icon, else the thickest (bottom, top,
    // left, right on a tie). The tray area is the tray icon's rectangle when the tray
    // knows it. full, available and trayIcon are in global pixels.
    static NotifierSurroundings fromScreen(const QRect &full, const QRect &available, const QRect &trayIcon,
                                           double twipsPerPixel);
};

// The toast's behaviour without a window: where it starts, how it slides out, waits
// and slides back, and what clicks do. Positions and sizes are twips relative to the
// screen's top left. The three timers are flags that the window mirrors; tests fire
// their handlers by hand.
class NotifierSlide
{
public:
    static constexpr int kWidth = 2775;        // twips
    static constexpr int kHeight = 1740;       // twips
    static constexpr int kStep = 120;          // twips per slide tick
    static constexpr int kSlideInterval = 15;  // ms, tmrShow and tmrHide
    static constexpr int kWaitInterval = 4000; // ms, tmrWait

    enum Edge { EdgeTop = 1, EdgeBottom = 2, EdgeLeft = 3, EdgeRight = 4 };

    // One timer as the window must mirror it: starts counts how often it went from off
    // to on, so the window restarts its interval even when a handler switched it off
    // and on again.
    struct Timer {
        bool enabled = false;
        int starts = 0;
        void setEnabled(bool on);
    };

    explicit NotifierSlide(NotifierHost &host);

    void Form_Load();
    // (Re)starts the toast: it works out the taskbar edge and the tray area and, unless
    // keepPosition, moves behind the taskbar; then it is shown and slides out.
    void ShowNotifier(bool keepPosition, const NotifierSurroundings &surroundings);
    void tmrShow_Timer();
    void tmrWait_Timer();
    void tmrHide_Timer();
    // A click anywhere on the toast: slide back, and open the sender's messages once.
    void Form_Click();
    // A right-button press hides without opening anything.
    void Form_MouseDown(Qt::MouseButton button);
    void lblClose_Click();
    // Slides back from wherever it is (also when a message is shown some other way).
    void startHiding();
    // The toast closes: invisible, every timer off.
    void Form_Unload();

    // The address that a click opens.
    void setSenderAddress(const QString &address) { m_senderAddress = address; }
    QString senderAddress() const { return m_senderAddress; }

    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return kWidth; }
    int Height() const { return kHeight; }
    bool isVisible() const { return m_visible; }
    // Set once a slide tick found the program quitting; the window closes.
    bool isUnloaded() const { return m_unloaded; }
    bool HideRequested() const { return m_hideRequested; }
    Edge TaskbarEdge() const { return m_taskbarEdge; }
    NotifierRect TaskbarRect() const { return m_taskbarRect; }
    NotifierRect TrayAreaRect() const { return m_trayAreaRect; }
    const Timer &tmrShow() const { return m_tmrShow; }
    const Timer &tmrHide() const { return m_tmrHide; }
    const Timer &tmrWait() const { return m_tmrWait; }

private:
    // One tick of a slide: the position (Left or Top) moves by kStep in direction
    // until the limit (twips) passes the position plus offset.
    struct SlideStep {
        double limit;
        int *position;
        int offset;
        int direction;
    };
    SlideStep showStep();
    SlideStep hideStep();
    // Moves one step; true (and no move) when the slide has ended.
    static bool slide(const SlideStep &step);

    // f times a pixel value, in twips.
    double twips(int pixels) const { return m_twipsPerPixel * pixels; }

    NotifierHost &m_host;
    int m_left = 0;
    int m_top = 0;
    bool m_visible = false;
    bool m_unloaded = false;
    bool m_hideRequested = false;
    Edge m_taskbarEdge = EdgeBottom;
    NotifierRect m_taskbarRect;
    NotifierRect m_trayAreaRect;
    double m_twipsPerPixel = 15.0;
    QString m_senderAddress;
    Timer m_tmrShow;
    Timer m_tmrHide;
    Timer m_tmrWait;
};
