#pragma once

#include <QString>

// A row whose text is "延时" + a whole number + "秒" or "分" is a pause row.
// Returns true for a pause and stores its length in milliseconds in *ms
// ("延时5秒" -> 5000, "延时2分" -> 120000, "延时秒" -> 0); "延时5小时" is text.
// Text mode and price mode share this rule.
bool ParseWaitTime(const QString &text, int *ms);
