#pragma once

// Which items of the contact menu are shown. The contact list decides, the menu shows.
struct ContactMenuItems {
    bool break3 = true;
    bool cmdHistory = true;
    bool cmdAdd = true;
    bool break4 = false;
    bool cmdMoveToGroup = false;
    bool cmdNewGroup = false;
    bool cmdManageGroup = false;
    // The commands that act on contacts of the list; off while the list is empty.
    bool contactCommands = true;

    bool operator==(const ContactMenuItems &) const = default;
};
