// A save of a project killed once its old package has moved aside.
#pragma once

#include "project/ProjectStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

/// Saves `snapshot` over the package at `path` without exchange, as a save
/// on FAT, exFAT or SMB does, in a child process that is killed as it comes
/// to `step`. `foldNames` makes the child see the folder fold case whatever
/// it finds.
inline void killSaveAt(PackageWriteStep step, const ProjectSnapshot& snapshot, const QString& path,
                       bool foldNames = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(120); // a stuck child ends instead of hanging the run
    ProjectStore::WriteOptions options;
    options.forceMoveAside = true;
    options.foldNames = foldNames;
    options.faults = [step](PackageWriteStep reached) {
      if (reached == step)
        ::raise(SIGKILL);
      return 0;
    };
    try {
      ProjectStore::write(snapshot, path, std::nullopt, options);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}

/// `killSaveAt` once the old package has moved aside: the name is left
/// empty and the old package waits beside it.
inline void killSaveAfterMoveAside(const ProjectSnapshot& snapshot, const QString& path,
                                   bool foldNames = false) {
  killSaveAt(PackageWriteStep::moveIn, snapshot, path, foldNames);
}

} // namespace velmora::testing
