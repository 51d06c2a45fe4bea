// The main loop's idle wait on the socket layer: a sleep that ends early when a socket has
// something to report, so a key typed while the loop idles is served at once.
#pragma once

// Waits up to ms for socket activity (or sleeps ms when no socket is open). True when it ended
// early because something became ready; false after the full time.
bool WaitForSocketActivity(int ms);
