#pragma once

#include <QString>

// The standard boxes of the settings page and the plan manager: modal, without
// a parent, with Chinese button texts ("确定", "是", "否").
namespace MessageBoxes {

void information(const QString &title, const QString &text);
void critical(const QString &title, const QString &text);
// A warning with a single "确定".
void warning(const QString &title, const QString &text);

// A warning offering "是" and "否"; only "是" agrees (closing the box declines).
bool confirm(const QString &title, const QString &text);
// A question offering "是" (the default) and "否".
bool ask(const QString &title, const QString &text);

} // namespace MessageBoxes
