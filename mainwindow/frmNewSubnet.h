#pragma once

#include <QDialog>

#include <array>

class ConnectionsHost;
class QComboBox;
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
    void moveFocusOn(int index);
    QString addressFromBoxes() const;
    bool listContains(const QString &address) const;
    // Tells the user when the address is listed already; true then.
    bool refuseListedAddress(const QString &address);

    ConnectionsHost &m_host;
    bool m_loading = false;
    bool m_changing = false;
};
