#include "help/TMisc.h"

QString TMisc::Unquote(const QString& sCommand) {
    if (sCommand.size() >= 2 && sCommand.startsWith(QLatin1Char('"')) &&
        sCommand.endsWith(QLatin1Char('"')))
        return sCommand.mid(1, sCommand.size() - 2);
    return sCommand;
}

void TMisc::Open(ui::Desktop& desktop, const QString& sCommand) {
    const QString target = Unquote(sCommand);
    if (target.trimmed().isEmpty()) return;
    desktop.open(target);
}

QString MakerWebSite() {
    return QStringLiteral(STOCKARO_WEB_SITE);
}
QString MakerMail() {
    return QStringLiteral(STOCKARO_CONTACT_MAIL);
}
