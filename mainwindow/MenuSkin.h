#pragma once

#include "OwnerDrawnMenuStyle.h"

#include <QList>
#include <QMenu>
#include <QPointer>

#include <memory>

// Switches the main window's pop-up menus to their own look and back. Skinning makes
// the drawing object and gives it to the menus; un-skinning takes it back and drops it.
class MenuSkin
{
public:
    explicit MenuSkin(OwnerDrawnMenuStyle::IconSource icons);
    ~MenuSkin();
    MenuSkin(const MenuSkin &) = delete;
    MenuSkin &operator=(const MenuSkin &) = delete;

    // Nothing changes while the menus are skinned already.
    void SkinMenuSystem(const QList<QMenu *> &menus);
    void UnSkinMenuSystem();
    bool isSkinned() const { return m_style != nullptr; }
    // The drawing object; null while un-skinned.
    OwnerDrawnMenuStyle *style() const { return m_style.get(); }

private:
    OwnerDrawnMenuStyle::IconSource m_icons;
    std::unique_ptr<OwnerDrawnMenuStyle> m_style;
    QList<QPointer<QMenu>> m_menus;
};
