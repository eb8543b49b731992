#include "app/guard.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "common/errors.h"

void RunGuarded(Form& f, const std::function<void()>& handler) {
    QString text;
    try {
        handler();
        return;
    } catch (const PortError& e) {
        text = e.text() + QLatin1Char('.');
        if (!e.reason().isEmpty()) text += QLatin1Char('\n') + e.reason();
    } catch (const AppError& e) {
        text = e.text() + QLatin1Char('.');
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what()) + QLatin1Char('.');
    }
    f.dialogs->error(text);
}
