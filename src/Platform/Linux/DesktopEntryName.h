#pragma once

#include <QString>
#include <QStringList>

class DesktopEntryCatalogue;

// The name a window's application goes by in the full-screen rule: the Name of the first desktop
// entry that one of `ids` names, else of the first entry that runs one of `executables`, else
// `fallback`, else "Unknown". A null catalogue names nothing. Any thread.
QString desktopEntryName(const DesktopEntryCatalogue* catalogue, const QStringList& ids,
                         const QStringList& executables, const QString& fallback);

// The file name of the program that process `pid` runs, from /proc; empty when it cannot be read.
QString executableName(qint64 pid);
