#include "ContactListView.h"

#include "ContactCommands.h"
#include "ContactList.h"
#include "ContactPictures.h"
#include "ContactRowDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

// The rows' delegate: draws them keeping their measured sizes, and edits an in-place
// rename. A row changes while it is being renamed (its
// contact's status, the message blink, a name the contact announces), and the view then
// fills the open editor from the row again: what the user typed stays instead. An edit
// opened again after a refused name starts with that name.
class ContactLabelDelegate : public ContactRowDelegate
{
public:
    using ContactRowDelegate::ContactRowDelegate;

    void startWith(int row, const QString &text)
    {
        m_row = row;
        m_text = text;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && index.row() == m_row) {
            line->setText(m_text);
            line->setModified(true);
            m_row = -1;
            // The name is to be changed, not typed over: once the view has selected the
            // editor's text, the cursor goes to its end.
            QMetaObject::invokeMethod(
                line, [line] { line->end(false); }, Qt::QueuedConnection);
            return;
        }
        if (line && line->isModified())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

private:
    mutable int m_row = -1;
    QString m_text;
};

ContactListView::ContactListView(ContactList &list, ContactCommands &commands, QWidget *parent)
    : QListView(parent),
      m_list(list),
      m_commands(commands),
      m_delegate(new ContactLabelDelegate(this))
{
    setItemDelegate(m_delegate);
    setObjectName(QStringLiteral("LVUsers"));
    setModel(&m_list.model());
    setSelectionModel(m_list.model().selectionModel());
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Renaming starts only through the rename command (menu or F2).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(&m_list, &ContactList::viewSetupChanged, this, &ContactListView::applySetup);
    connect(&m_list, &ContactList::labelEditRequested, this, [this](int row) {
        const QModelIndex index = m_list.model().index(row);
        scrollTo(index);
        edit(index);
    });
    connect(&m_list.model(), &ContactListModel::labelEditAgainRequested, this, [this](int row, const QString &text) {
        const QModelIndex index = m_list.model().index(row);
        m_delegate->startWith(row, text);
        scrollTo(index);
        if (!edit(index, QAbstractItemView::AllEditTriggers, nullptr))
            m_delegate->startWith(-1, QString());
    });
    applySetup();
}

void ContactListView::applySetup()
{
    m_delegate->forgetSizes();
    // List layout: items flow in columns; report layout: one column.
    setFlow(QListView::TopToBottom);
    setWrapping(m_list.horizontalLayout());
    setResizeMode(m_list.horizontalLayout() ? QListView::Adjust : QListView::Fixed);
    const int size = m_list.ListImageSize() == ContactList::ImageSize::Small16 ? ContactPictures::kSmallSize
                                                                               : ContactPictures::kLargeSize;
    setIconSize(QSize(size, size));
    if (!m_list.listFontName().isEmpty()) {
        QFont listFont = font();
        listFont.setFamily(m_list.listFontName());
        setFont(listFont);
    }
}

void ContactListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        m_commands.LVUsers_Click();
    m_commands.LVUsers_MouseUp(event->button(), event->globalPosition().toPoint());
}

void ContactListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        m_commands.LVUsers_DblClick();
}

void ContactListView::keyPressEvent(QKeyEvent *event)
{
    if (state() != QAbstractItemView::EditingState
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        m_commands.LVUsers_KeyPress(event->key());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ContactListView::keyReleaseEvent(QKeyEvent *event)
{
    QListView::keyReleaseEvent(event);
    if (state() != QAbstractItemView::EditingState && !event->isAutoRepeat())
        m_commands.LVUsers_KeyUp(event->key());
}

void ContactListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_delegate->forgetSizes();
    QListView::changeEvent(event);
}
