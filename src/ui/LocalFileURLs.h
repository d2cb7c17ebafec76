// localFileURLs: the local files among the URLs that dragged or dropped data carries.
#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

namespace velmora {

/// The URLs of `data` that name local files, in order; empty when there is
/// no data or it carries none.
QList<QUrl> localFileURLs(const QMimeData* data);

} // namespace velmora
