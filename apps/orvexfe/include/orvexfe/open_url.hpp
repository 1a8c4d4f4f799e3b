#pragma once
// Opening a web link from the client in the desktop's browser. Only
// "http://" and "https://" links without control characters are opened;
// the program "xdg-open" (looked up on PATH) gets the link as its one
// argument, never through a shell, with its standard streams on /dev/null.
// The call does not wait: a background thread reaps the child. A system
// without xdg-open opens nothing.
//
//   if (orvexfe::is_web_link(url)) orvexfe::open_url(url);

#include <string_view>

namespace orvexfe {

// True when `url` starts with "http://" or "https://" and holds no control
// character (C0, DEL or C1).
bool is_web_link(std::string_view url);

// Starts xdg-open for a web link; false when `url` is not one or the program
// could not be started.
bool open_url(std::string_view url);

}  // namespace orvexfe
