/*
 * Builds the Manage Connections dialog: four address boxes, the list of addresses to scan and a
 * choice of local address, filled from ConnectionsHost by Form_Load. An event filter sends the
 * boxes' focus, click and key events to handlers that share m_entry, m_movingTo and m_backing, so
 * the keyboard crosses the four boxes like one address field. Each text change is normalized
 * through OctetText, and pasted dotted text spreads over the boxes. Add and Range copy the boxes
 * into the list and refuse duplicates. Save hands the list and the local address to the host,
 * restarts the sockets, refreshes and closes.
 */
#include "frmNewSubnet.h"

#include "ConnectionsHost.h"
#include "OctetText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Caps both the count Range accepts and the last octet a range walks up to.
constexpr int kMaxRangeCount = 254;

} // namespace

frmNewSubnet::frmNewSubnet(ConnectionsHost &host, QWidget *owner)
    : QDialog(owner),
      m_host(host)
{
    setObjectName(QStringLiteral("frmNewSubnet"));
    setWindowTitle(QStringLiteral("Manage Connections"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
}

void frmNewSubnet::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    auto *create = new QGroupBox(QStringLiteral("Create New Connection"), this);
    auto *createLayout = new QHBoxLayout(create);
    for (int i = 0; i < 4; ++i) {
        auto *box = new QLineEdit(create);
        box->setObjectName(QStringLiteral("txtAddress%1").arg(i));
        // No length limit: it would cut a paste before it is read ("1000" to "100");
        // the change rules bring any text back to a number of at most three digits.
        box->setAlignment(Qt::AlignCenter);
        // Wide enough for four digits plus a margin, so three digits always fit.
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        // Routes this box's events through eventFilter; the lambda below carries the box index so
        // one change handler serves all four boxes.
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, i] { txtAddress_Change(i); });
        txtAddress[std::size_t(i)] = box;
        createLayout->addWidget(box);
        if (i < 3)
            createLayout->addWidget(new QLabel(QStringLiteral("."), create));
    }
    cmdAdd = new QPushButton(QStringLiteral("&Add"), create);
    cmdRange = new QPushButton(QStringLiteral("Ra&nge"), create);
    createLayout->addWidget(cmdAdd);
    createLayout->addWidget(cmdRange);
    layout->addWidget(create);

    auto *current = new QGroupBox(QStringLiteral("Current Connection List"), this);
    auto *currentLayout = new QVBoxLayout(current);
    currentLayout->addWidget(new QLabel(QStringLiteral("The following addresses will be scanned for users:"), current));
    lstSubnetConnections = new QListWidget(current);
    lstSubnetConnections->setObjectName(QStringLiteral("lstSubnetConnections"));
    lstSubnetConnections->setSelectionMode(QAbstractItemView::ExtendedSelection);
    currentLayout->addWidget(lstSubnetConnections);
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), current);
    currentLayout->addWidget(cmdRemove, 0, Qt::AlignRight);
    layout->addWidget(current, 1);

    auto *local = new QGroupBox(QStringLiteral("Local IP Address"), this);
    auto *localLayout = new QVBoxLayout(local);
    localLayout->addWidget(new QLabel(QStringLiteral("Select your local IP Address:"), local));
    cmboLocalIPs = new QComboBox(local);
    cmboLocalIPs->setObjectName(QStringLiteral("cmboLocalIPs"));
    localLayout->addWidget(cmboLocalIPs);
    layout->addWidget(local);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    // Enter in an address box must not close the window through a default button.
    for (QPushButton *button : {cmdAdd, cmdRange, cmdRemove, cmdSave, cmdCancel})
        button->setAutoDefault(false);
    // Where the last box's third character leaves the keyboard, Return adds the address.
    cmdAdd->setAutoDefault(true);

    connect(cmdAdd, &QPushButton::clicked, this, &frmNewSubnet::cmdAdd_Click);
    connect(cmdRange, &QPushButton::clicked, this, &frmNewSubnet::cmdRange_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &frmNewSubnet::cmdRemove_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmNewSubnet::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNewSubnet::cmdCancel_Click);
}

void frmNewSubnet::Form_Load()
{
    // Setting the boxes' text below fires txtAddress_Change; m_loading keeps it from moving the
    // focus, as "255" has three characters and would otherwise jump on to the next box.
    m_loading = true;
    lstSubnetConnections->clear();
    for (const QString &address : m_host.BroadcastAddresses()) {
        // Skips the single empty entry that Save stores for an empty list, so it does not come
        // back as a blank row.
        if (!address.isEmpty())
            lstSubnetConnections->addItem(address);
    }
    for (QLineEdit *box : txtAddress)
        box->setText(QStringLiteral("255"));
    // The boxes start at the /24 broadcast address of the local address.
    const QStringList parts = m_host.SocketLocalIP().split(u'.');
    if (parts.size() == 4) {
        for (int i = 0; i < 3; ++i)
            txtAddress[std::size_t(i)]->setText(parts.at(i));
    }

    cmboLocalIPs->clear();
    // Entry 0 stands for no chosen address; Save turns index 0 into an empty string.
    cmboLocalIPs->addItem(QLatin1String(kDefaultEntry));
    cmboLocalIPs->addItems(m_host.LocalIpAddresses());
    const QString chosen = m_host.ChosenLocalIP();
    // A chosen address that is no longer among the local addresses finds no entry and leaves
    // nothing selected.
    if (chosen.isEmpty())
        cmboLocalIPs->setCurrentIndex(0);
    else
        cmboLocalIPs->setCurrentIndex(cmboLocalIPs->findText(chosen, Qt::MatchExactly)); // -1: none
    // Disabled when the list holds only the default entry.
    cmboLocalIPs->setEnabled(cmboLocalIPs->count() > 1);
    m_loading = false;
}

bool frmNewSubnet::eventFilter(QObject *watched, QEvent *event)
{
    // Finds the box the event belongs to; events of any other object go straight to QDialog.
    for (int i = 0; i < 4; ++i) {
        QLineEdit *box = txtAddress[std::size_t(i)];
        if (watched != box)
            continue;
        switch (event->type()) {
        case QEvent::FocusIn: txtAddress_GotFocus(i, static_cast<QFocusEvent *>(event)->reason()); break;
        case QEvent::MouseButtonRelease:
            // A click selects the whole text, also in the box that has the keyboard
            // already: typing then replaces it. A drag keeps what it selected.
            if (!box->hasSelectedText())
                box->selectAll();
            break;
        case QEvent::KeyPress:
            // A consumed key (a dot, or Backspace that moves back) never reaches the box, so it is
            // not typed.
            if (txtAddress_KeyPress(i, *static_cast<QKeyEvent *>(event)))
                return true;
            break;
        default: break;
        }
        break;
    }
    // Focus and click events still reach the box after their handlers run, since the base filter
    // lets them through.
    return QDialog::eventFilter(watched, event);
}

void frmNewSubnet::txtAddress_GotFocus(int index, Qt::FocusReason reason)
{
    QLineEdit *box = txtAddress[std::size_t(index)];
    // Back from another window or a menu, the box goes on where the user left it.
    const bool returning = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    if (returning && m_entry.box == index)
        return;
    // The entry counts as arriving by itself only when moveFocusOn named this box just before
    // setFocus; m_movingTo is reset so a later click is not taken as automatic.
    m_entry = {index, m_movingTo == index, 0};
    m_movingTo = -1;
    // Moving back puts the cursor at the end and counts the text already there: a box holding "19"
    // has typed 2, so one more digit fills it and moves on.
    if (m_backing) {
        box->deselect();
        box->end(false);
        m_entry.typed = int(box->text().size());
        return;
    }
    box->selectAll();
}

bool frmNewSubnet::txtAddress_KeyPress(int index, const QKeyEvent &key)
{
    QLineEdit *box = txtAddress[std::size_t(index)];
    if (key.text() == QLatin1String(".")) {
        // The dot after a box that moved on by itself belongs to that box: it does not
        // skip this one.
        if (m_entry.box == index && m_entry.byItself && m_entry.typed == 0)
            m_entry.byItself = false;
        else
            moveFocusOn(index, false);
        return true;
    }
    // With text selected, Backspace is left to the box to delete the selection.
    if (key.key() == Qt::Key_Backspace && key.modifiers() == Qt::NoModifier && !box->hasSelectedText()) {
        // An emptied box (it shows "0") or the start of a box: back to the box before.
        if (index > 0 && (box->cursorPosition() == 0 || box->text() == QLatin1String("0"))) {
            moveFocusBack(index);
            return true;
        }
        // Takes back one typed character, never going below zero.
        m_entry.typed = std::max(0, m_entry.typed - 1);
        return false;
    }
    if (!key.text().isEmpty() && key.text().at(0).isPrint()) {
        // A character that replaces the whole text starts the count again.
        if (box->selectedText() == box->text())
            m_entry.typed = 0;
        m_entry.typed += int(key.text().size());
    }
    return false;
}

void frmNewSubnet::txtAddress_Change(int index)
{
    // Set while this dialog itself writes box text, so those writes do not run the rules again.
    if (m_changing)
        return;
    QLineEdit *box = txtAddress[std::size_t(index)];
    // A dot can only come from a paste or a drop, since typed dots are consumed in
    // txtAddress_KeyPress.
    if (box->text().contains(u'.')) {
        fillBoxesFrom(index, box->text());
        return;
    }
    const QString text = OctetText::normalized(box->text());
    // Writing the text back fires textChanged again; m_changing stops that second pass.
    if (text != box->text()) {
        m_changing = true;
        box->setText(text);
        m_changing = false;
    }
    // Three typed characters fill a box even when the normalized text is shorter, so "001" moves
    // on just as "100" does.
    const bool typedFull = m_entry.box == index && m_entry.typed >= 3;
    if ((text.size() >= 3 || typedFull) && !m_loading)
        moveFocusOn(index, true);
}

void frmNewSubnet::fillBoxesFrom(int index, const QString &text)
{
    const QStringList parts = text.split(u'.');
    int last = index;
    m_changing = true;
    // Pasting "10.0.5" into box 1 sets boxes 1, 2 and 3 to "10", "0" and "5", and the focus then
    // goes on from box 3 to Add. Parts beyond box 3 are dropped.
    for (int i = index; i < 4 && i - index < parts.size(); ++i) {
        txtAddress[std::size_t(i)]->setText(OctetText::normalized(parts.at(i - index)));
        last = i;
    }
    m_changing = false;
    if (!m_loading)
        moveFocusOn(last, true);
}

void frmNewSubnet::moveFocusOn(int index, bool byItself)
{
    // From the last box the focus goes to Add, the only auto-default button, so Return adds the
    // address.
    if (index >= 3) {
        cmdAdd->setFocus(Qt::TabFocusReason);
        return;
    }
    // Set only for the setFocus call, during which txtAddress_GotFocus reads it while the focus
    // event is delivered.
    m_movingTo = byItself ? index + 1 : -1;
    txtAddress[std::size_t(index + 1)]->setFocus(Qt::TabFocusReason);
    m_movingTo = -1;
}

void frmNewSubnet::moveFocusBack(int index)
{
    // Read by txtAddress_GotFocus to place the cursor at the end instead of selecting all the
    // text.
    m_backing = true;
    // Not as Shift+Tab, which would have the box select its text.
    txtAddress[std::size_t(index - 1)]->setFocus(Qt::OtherFocusReason);
    m_backing = false;
}

QString frmNewSubnet::addressFromBoxes() const
{
    // Joins the boxes as they stand, with no check beyond the per-box normalizing.
    return txtAddress[0]->text() + u'.' + txtAddress[1]->text() + u'.' + txtAddress[2]->text() + u'.'
        + txtAddress[3]->text();
}

bool frmNewSubnet::listContains(const QString &address) const
{
    for (int i = 0; i < lstSubnetConnections->count(); ++i) {
        if (lstSubnetConnections->item(i)->text() == address)
            return true;
    }
    return false;
}

bool frmNewSubnet::refuseListedAddress(const QString &address)
{
    if (!listContains(address))
        return false;
    m_host.ShowMessage(QStringLiteral("The entered address already exists in the list"),
                       ConnectionsHost::Icon::Information);
    return true;
}

void frmNewSubnet::cmdAdd_Click()
{
    const QString address = addressFromBoxes();
    if (refuseListedAddress(address))
        return;
    lstSubnetConnections->addItem(address);
}

void frmNewSubnet::cmdRange_Click()
{
    // A range stops at the first address already listed: one that starts there would
    // add nothing, so the user hears why before being asked for a count.
    if (refuseListedAddress(addressFromBoxes()))
        return;
    const QString answer = m_host.InputBox(
        QStringLiteral("How many addresses from the current do you want to add? (1-254)"), QStringLiteral("254"));
    // A count below 1 adds nothing and shows no message.
    const int count = OctetText::rangeCount(answer);
    if (count < 1)
        return;
    if (count > kMaxRangeCount) {
        m_host.ShowMessage(QStringLiteral("Cannot add more than 254 addresses in the current subnet. (1 - 254)"),
                           ConnectionsHost::Icon::None);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QString address = addressFromBoxes();
        // Stops at the first address already listed and keeps the ones added before it.
        if (listContains(address))
            return;
        lstSubnetConnections->addItem(address);
        const int next = txtAddress[3]->text().toInt() + 1;
        txtAddress[3]->setText(QString::number(next));
        if (txtAddress[3]->text().toInt() > kMaxRangeCount)
            return;
    }
}

void frmNewSubnet::cmdRemove_Click()
{
    // Walks backwards so that removing a row does not shift the rows still to be checked; takeItem
    // hands the item over, so it is deleted here.
    for (int i = lstSubnetConnections->count() - 1; i >= 0; --i) {
        if (lstSubnetConnections->item(i)->isSelected())
            delete lstSubnetConnections->takeItem(i);
    }
}

void frmNewSubnet::cmdSave_Click()
{
    QStringList addresses;
    for (int i = 0; i < lstSubnetConnections->count(); ++i)
        addresses.append(lstSubnetConnections->item(i)->text());
    // An empty list is one empty entry, as the sockets' start expects.
    if (addresses.isEmpty())
        addresses.append(QString());
    m_host.setBroadcastAddresses(addresses);
    m_host.WriteConnections(addresses);
    const int selected = cmboLocalIPs->currentIndex();
    // Both entry 0 and no selection store an empty local address.
    m_host.setChosenLocalIP(selected > 0 ? cmboLocalIPs->itemText(selected) : QString());
    // The list and the local address are handed to the host before the sockets restart and the
    // server and user lists refresh.
    m_host.RestartWinsockControls();
    m_host.RefreshServers();
    m_host.RefreshUsersList();
    close();
}

void frmNewSubnet::cmdCancel_Click()
{
    close();
}
