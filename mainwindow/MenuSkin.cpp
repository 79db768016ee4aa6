#include "MenuSkin.h"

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
    }
}

void MenuSkin::UnSkinMenuSystem()
{
    // The menus go back to the application's style before the drawing object goes.
    for (const QPointer<QMenu> &menu : std::as_const(m_menus)) {
        if (menu)
            menu->setStyle(nullptr);
    }
    m_menus.clear();
    m_style.reset();
}
