#pragma once

#include <QMetaType>
#include <QString>

// One message to or from the networking program. A value type that travels
// through queued invocations and queued signals.
struct SCFormData_NET {
    qint32 code = 0;  // 0 in every record made here; nothing reads it
    QString path;     // the request path, such as "/inline/bymain/heartbeat"
    QString id;       // the request identifier; empty until the record is sent
    QString body;     // a JSON document as text
};
Q_DECLARE_METATYPE(SCFormData_NET)
