#include "app/guard.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "common/errors.h"

void RunGuarded(Form& f, const std::function<void()>& handler) {
    QString text;
    try {
        handler();
        return;
    } catch (const AppError& e) {
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    }
    f.dialogs->error(text + QLatin1Char('.'));
}
