/*
 * SkinMenuSystem makes one OwnerDrawnMenuStyle, sets it on each menu and swaps the table's
 * captions in, recording each replaced caption. UnSkinMenuSystem, which the destructor also runs,
 * restores captions and styles and only then destroys the style.
 */
#include "MenuSkin.h"

#include <QAction>

MenuSkin::MenuSkin(OwnerDrawnMenuStyle::IconSource icons)
    : m_icons(std::move(icons))
{
}

MenuSkin::~MenuSkin()
{
    UnSkinMenuSystem();
}

void MenuSkin::SkinMenuSystem(const QList<QMenu *> &menus)
{
    if (m_style)
        return;
    m_style = std::make_unique<OwnerDrawnMenuStyle>(m_icons);
    for (QMenu *menu : menus) {
        menu->setStyle(m_style.get());
        m_menus.append(menu);
        for (QAction *item : menu->actions()) {
            const OwnerDrawnMenuStyle::Entry *entry = OwnerDrawnMenuStyle::entryOf(item->objectName());
            // Items the table does not name, separators and entries with an empty caption keep
            // their own text and are not recorded.
            if (!entry || item->isSeparator() || QLatin1String(entry->caption).isEmpty())
                continue;
            m_ownCaptions.append({item, item->text()});
            item->setText(QLatin1String(entry->caption));
        }
    }
}

void MenuSkin::UnSkinMenuSystem()
{
    for (const OwnCaption &own : std::as_const(m_ownCaptions)) {
        // QPointer turns null when its action or menu is deleted, so objects gone since skinning
        // are skipped.
        if (own.item)
            own.item->setText(own.caption);
    }
    m_ownCaptions.clear();
    // The menus go back to the application's style before the drawing object goes.
    for (const QPointer<QMenu> &menu : std::as_const(m_menus)) {
        if (menu)
            menu->setStyle(nullptr);
    }
    m_menus.clear();
    m_style.reset();
}
