// The bridge between a page in the engine and the client's page code, which keeps running in the browser
// model's own context of the page (its shadow, with the page's browser id and committed URL): the page gets
// only a `vonmir` proxy over a web channel; each call runs the same function of the shadow's `vonmir`, whose
// callbacks come back over the channel with their arguments as JSON.
#ifndef CEF_WEBENGINE_WEBENGINE_BRIDGE_H_
#define CEF_WEBENGINE_WEBENGINE_BRIDGE_H_

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QWebEnginePage;
class QWebChannel;

namespace cef_webengine {

class Bridge : public QObject {
  Q_OBJECT

 public:
  // Installs the channel and the page's proxy script into `page`, for the browser `browser_id`.
  Bridge(int browser_id, QWebEnginePage* page);
  ~Bridge() override;

  // From the page, over the channel: `path` ("conversation.getActiveCid"), the arguments as a JSON array and,
  // when the last argument was a function, the proxy's id for it (else empty). An empty `path` asks for the
  // synchronous getters' values, answered under the id "=".
  Q_INVOKABLE void call(const QString& callback_id, const QString& path, const QString& arguments);

  // The shadow context of the page's current document exists from now on (the model committed it); calls wait
  // until then.
  void Committed();
  // A new document is on its way: calls wait for its commit.
  void Loading();

  // The bridge of `browser_id`, or null; Qt's main thread.
  static Bridge* Find(int browser_id);

 Q_SIGNALS:
  // To the page: the callback's arguments as a JSON array.
  void reply(const QString& callback_id, const QString& arguments);

 private:
  void Run(const std::string& callback_id, const std::string& path, const std::string& arguments);

  const int browser_id_;
  QWebChannel* const channel_;
  bool committed_ = false;
  std::vector<std::vector<std::string>> waiting_;
};

}  // namespace cef_webengine

#endif  // CEF_WEBENGINE_WEBENGINE_BRIDGE_H_
