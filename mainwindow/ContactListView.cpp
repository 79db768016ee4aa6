#include "ContactListView.h"

#include "ContactCommands.h"
#include "ContactList.h"
#include "ContactPictures.h"

#include <QKeyEvent>
#include <QMouseEvent>

ContactListView::ContactListView(ContactList &list, ContactCommands &commands, QWidget *parent)
    : QListView(parent),
      m_list(list),
      m_commands(commands)
{
    setObjectName(QStringLiteral("LVUsers"));
    setItemDelegate(&m_delegate);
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
    applySetup();
}

void ContactListView::applySetup()
{
    m_delegate.forgetSizes();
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
        m_delegate.forgetSizes();
    QListView::changeEvent(event);
}
