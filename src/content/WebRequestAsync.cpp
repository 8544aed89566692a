#include "content/WebRequestAsync.h"

#include "content/UrlText.h"
#include "core/Exception.h"

namespace OrvModel {

Task<bool> WebRequestAsync::DownloadAsync(const std::string& url) {
  return DownloadAsync(url, Engine::WebRequest::DefaultMaxBodySize);
}

Task<bool> WebRequestAsync::DownloadAsync(const std::string& url, uint64_t maxBodySize) {
  tcs.emplace();
  Request = Engine::WebRequest::Get(EscapeUrlBlanks(url));
  Request->SetMaxBodySize(maxBodySize);
  Request->Send();
  return tcs->GetTask();
}

float WebRequestAsync::Progress() const { return Request ? Request->downloadProgress() : 0.0f; }

uint64_t WebRequestAsync::ByteDownloaded() const { return Request ? Request->downloadedBytes() : 0; }

void WebRequestAsync::Update() {
  if (!Request || !tcs || !Request->isDone()) return;
  // Taken out first: completing resumes the awaiter, which usually disposes this component.
  TaskCompletionSource<bool> completion = std::move(*tcs);
  tcs.reset();
  const std::string error = Request->error();
  if (error.empty()) {
    completion.SetResult(true);
  } else {
    completion.SetException(std::make_exception_ptr(Exception(error)));
  }
}

void WebRequestAsync::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  if (Request) Request->Dispose();
  Request.reset();
  // An unfinished wait is abandoned: whoever awaits it is destroyed, never resumed.
  tcs.reset();
}

}  // namespace OrvModel
