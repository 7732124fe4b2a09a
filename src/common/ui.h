#pragma once

namespace sorvane {

// Lets the event loop handle everything pending once, so that a status text set
// just before a blocking step is drawn. User input waits for the end of the
// command.
void process_pending_events();

} // namespace sorvane
