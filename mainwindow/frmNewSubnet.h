#pragma once

#include <QDialog>

#include <array>

class ConnectionsHost;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Manage Connections": edits the list of addresses that are asked for users and
// chooses the local address the sockets bind to. Nothing is stored before Save; Save
// stores the list, restarts the sockets and asks the peers again.
class frmNewSubnet : public QDialog
{
    Q_OBJECT
public:
    frmNewSubnet(ConnectionsHost &host, QWidget *owner);

    // Fills the window from the broadcast-address list and the local address.
    void Form_Load();

    void cmdAdd_Click();
    void cmdRange_Click();
    void cmdRemove_Click();
    void cmdSave_Click();
    void cmdCancel_Click();

    std::array<QLineEdit *, 4> txtAddress{};
    QListWidget *lstSubnetConnections = nullptr;
    QComboBox *cmboLocalIPs = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdRange = nullptr;
    QPushButton *cmdRemove = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;

    static constexpr const char *kDefaultEntry = "(default)";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void txtAddress_Change(int index);
    // The focus goes to the box after index (from the last box to Add); by itself
    // after a box took its third character, or for a typed ".".
    void moveFocusOn(int index, bool byItself);
    // The focus goes back to the end of the box before index, nothing selected.
    void moveFocusBack(int index);
    void txtAddress_GotFocus(int index, Qt::FocusReason reason);
    // A key in box index; true when it was handled here and must not be typed.
    bool txtAddress_KeyPress(int index, const QKeyEvent &key);
    // A text holding "." (only a paste or a drop brings one): an address, or its first
    // parts, filling box index and the boxes after it.
    void fillBoxesFrom(int index, const QString &text);
    QString addressFromBoxes() const;
    bool listContains(const QString &address) const;
    // Tells the user when the address is listed already; true then.
    bool refuseListedAddress(const QString &address);

    ConnectionsHost &m_host;
    bool m_loading = false;
    bool m_changing = false;
    // The box the keyboard is in, since it entered: whether it came there by itself (a
    // box before took three characters) and how many characters were typed into it.
    // Typed characters count although leading zeros leave no trace in the text, so
    // "001" takes a box as "100" does.
    struct Entry {
        int box = -1;
        bool byItself = false;
        int typed = 0;
    };
    Entry m_entry;
    int m_movingTo = -1;    // the box the focus is being moved to by itself
    bool m_backing = false; // the focus goes back a box, to the end of its text
};
