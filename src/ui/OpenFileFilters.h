// openFileFilters: the kinds of file the Open dialogs offer, as Qt name filters.
#pragma once

#include <QStringList>

namespace velmora {

/// The name filters of the Open dialog, the first chosen: everything the
/// editor opens (the importable pictures and, with `projects`, project
/// packages), then the pictures alone, the projects alone (with
/// `projects`) and all files. Each extension is offered in lower and upper
/// case, for dialogs that match names case-sensitively.
QStringList openFileFilters(bool projects);

} // namespace velmora
