#pragma once

#include <QAction>
#include <QMetaType>
#include <QVariant>

#include <optional>

// A menu item served by a shared handler carries its command as the action's
// data, set in the statement that makes the item, so adding an item to a
// dispatcher is one line where the item is made. The handler reads it back
// from the sender. Any other sender (the "图像简单处理" submenu opening, an
// item carrying another kind of data or none) has no command.
template <typename Command>
QAction* CarryCommand(QAction* action, Command command)
{
    action->setData(QVariant::fromValue(command));
    return action;
}

template <typename Command>
std::optional<Command> CommandOf(const QObject* sender)
{
    const auto* action = qobject_cast<const QAction*>(sender);
    if (!action || action->data().metaType() != QMetaType::fromType<Command>()) return std::nullopt;
    return action->data().value<Command>();
}
