#pragma once

#include "OwnerDrawnMenuStyle.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;

// Switches the main window's pop-up menus to their own look and back. Skinning makes
// the drawing object and gives it to the menus; un-skinning takes it back and drops it.
//
// The own look draws the captions of the menu table, which differ from some items' own
// captions (and in their underlined letters). While skinned, each item the table names
// carries the table's caption, so the letter drawn underlined is the key that chooses
// it; un-skinning gives every item its own caption back.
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
    struct OwnCaption {
        QPointer<QAction> item;
        QString caption;
    };

    OwnerDrawnMenuStyle::IconSource m_icons;
    std::unique_ptr<OwnerDrawnMenuStyle> m_style;
    QList<QPointer<QMenu>> m_menus;
    QList<OwnCaption> m_ownCaptions;
};
