// ProjectBusy: the busy state of a session, as the features that hold or wait on it reach it.
#pragma once

namespace velmora {

/// Whether a long operation or a frame load holds the session, and the hook
/// that resumes waiting file requests.
class ProjectBusy {
public:
  virtual bool isProjectBusy() const = 0;
  virtual bool isLoadingGIFFrame() const = 0;
  virtual void setLoadingGIFFrame(bool loading) = 0;
  /// When the session is idle, resumes every waiting file request. Returns
  /// whether it is idle.
  virtual bool resumeFileRequestsIfIdle() = 0;

protected:
  ~ProjectBusy() = default;
};

} // namespace velmora
