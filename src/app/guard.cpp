/*
 * Runs an event handler and turns an error it throws into one error box.
 */
#include "app/guard.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "common/errors.h"

void RunGuarded(Form& f, const std::function<void()>& handler) {
    QString text;
    QString reason; // a second line, where the error gives one
    try {
        handler();
        return;
    } catch (const PortError& e) {
        text = e.text();
        reason = e.reason();
    } catch (const AppError& e) {
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    }
    text += QLatin1Char('.');
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    f.dialogs->error(text);
}
