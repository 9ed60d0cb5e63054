#pragma once

#include <QByteArray>

// A figure of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when missing.
qint64 processStatusKb(const QByteArray &key);
