#pragma once
#include <string>

// Warnings raised by filter setters and the file dialogs. The library shows
// them in a message box; tests install their own handler to record them.
using FilterMessageHandler = void (*)(const std::string& text, const std::string& caption);

void ShowFilterWarning(const std::string& text, const std::string& caption);
// Returns the previous handler; null restores the message-box handler.
FilterMessageHandler SetFilterMessageHandler(FilterMessageHandler handler);
