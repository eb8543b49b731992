#pragma once

// The one place where an error that ends an event is shown.

#include <functional>

struct Form;

// Runs one event's handler. An error it lets through ends the handler and shows the default
// error box (the error's text and a full stop, and below it a port error's reason when it has
// one); the program goes on with the next event and keeps what the handler changed.
void RunGuarded(Form& f, const std::function<void()>& handler);
