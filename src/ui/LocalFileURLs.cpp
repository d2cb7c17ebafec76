/*
 * Picks the local files out of MIME data, silently leaving out web links that came alongside them.
 */
#include "ui/LocalFileURLs.h"

#include <QMimeData>

namespace velmora {

QList<QUrl> localFileURLs(const QMimeData* data) {
  QList<QUrl> files;
  if (!data || !data->hasUrls())
    return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile())
      files.append(url);
  return files;
}

} // namespace velmora
