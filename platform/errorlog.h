#pragma once
// The error log's file ("QuilloryError.log" in the program folder) and one record of it as
// WriteErrorLog (platform/errors.h) appends it, for a writer that must have the bytes ready
// beforehand (the at-once end of platform/signalcleanup.h writes them without allocating).
#include <QByteArray>
#include <QString>

QString ErrorLogPath();
QByteArray ErrorLogRecord(const QString& module, const QString& procedure, long number, const QString& description,
                          const QString& source);
