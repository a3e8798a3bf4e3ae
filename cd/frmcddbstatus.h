#pragma once
#include <QScrollArea>

#include "platform/controls.h"
#include "platform/forms.h"

// "CDDB Status": shows the connect line or the last reply of the CDDB conversation as
// plain text. Centred and on top of the other windows.
class frmCDDBStatus : public Form {
    Q_OBJECT
public:
    frmCDDBStatus();
    void Form_Load() override;
    // Shows the connect line or a reply.
    void showText(const QString& text) { Label1->setText(text); }

    Label* Label1;

private:
    QScrollArea* m_scroll;
};
