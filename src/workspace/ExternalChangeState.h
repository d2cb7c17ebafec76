// ExternalChangeState: what a tab knows about changes other programs make to its saved package.
#pragma once

#include "project/ProjectDigest.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace velmora {

class ProjectWatcher;

/// The watch a ProjectController keeps on its saved package and the state of
/// its checks. The controller alone changes it. Main thread only.
///
/// A check compares the package's digest with `knownDigest`, the digest of
/// the package as the tab last read, wrote or chose to keep it. One check
/// loop runs at a time (`checking`); requests that come meanwhile only set
/// `pending`, which the loop takes up in its next pass. A check that finds the
/// session busy is tried again after 250 ms × 2^`recheckAttempt`.
struct ExternalChangeState {
  ExternalChangeState();
  ~ExternalChangeState();

  ExternalChangeState(const ExternalChangeState&) = delete;
  ExternalChangeState& operator=(const ExternalChangeState&) = delete;

  /// The watcher of the package; none before the first open or save and
  /// after the document was cleared.
  std::unique_ptr<ProjectWatcher> watcher;
  std::optional<ProjectDigest> knownDigest;
  /// A check loop runs.
  bool checking = false;
  /// A check was asked for or put off and has not been taken up.
  bool pending = false;
  /// The program itself is writing the package: checks leave it alone.
  bool saving = false;
  /// The scheduled recheck, single-shot; inactive when none is scheduled.
  QTimer recheck;
  /// The exponent of the next recheck's delay, 0 … 7.
  int recheckAttempt = 0;
};

} // namespace velmora
