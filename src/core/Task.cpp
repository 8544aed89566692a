/*
 * Decides on which thread coroutines resume, frames are destroyed and shared owners are dropped:
 * at once, or queued on the installed context when called from another thread. It also carries a
 * task's failure or abandonment to whoever holds or awaits it.
 */
#include "core/Task.h"

#include "core/Log.h"
#include "core/OneThreadSynchronizationContext.h"

namespace OrvModel::Detail {

namespace {

// The installed context when the caller is not its main thread; null when the caller may act now.
OneThreadSynchronizationContext* ContextForOtherThread() {
  OneThreadSynchronizationContext* context = OneThreadSynchronizationContext::Current();
  if (context == nullptr || context->IsMainThread()) return nullptr;
  return context;
}

}  // namespace

void ResumeOnMainThread(std::coroutine_handle<> handle) {
  if (auto* context = ContextForOtherThread()) {
    context->Add([handle] { handle.resume(); });
    return;
  }
  handle.resume();
}

void DestroyOnMainThread(std::coroutine_handle<> handle) {
  if (auto* context = ContextForOtherThread()) {
    context->Add([handle] { handle.destroy(); });
    return;
  }
  handle.destroy();
}

void DisposeOnMainThread(std::shared_ptr<void> owner) noexcept {
  if (auto* context = ContextForOtherThread()) {
    try {
      context->Add([owner = std::move(owner)] {});
      return;
    } catch (...) {
      // No memory to queue it: drop it here.
    }
  }
  owner.reset();
}

void ReportUnobserved(std::exception_ptr error) {
  // Queued even on the main thread, so the rethrow happens in the drain and not inside the
  // noexcept functions that report from here.
  if (auto* context = OneThreadSynchronizationContext::Current()) {
    context->Add([error] { std::rethrow_exception(error); });
    return;
  }
  Log::Error(error);
}

void PromiseBase::Abandoned() noexcept {
  // The task is marked first because it may live in the awaiting frame destroyed next; with its
  // link cleared, its destructor leaves this frame alone.
  if (task_ != nullptr) task_->MarkAbandoned();
  if (continuation_) std::exchange(continuation_, {}).destroy();
}

void PromiseBase::unhandled_exception() noexcept {
  if (task_ != nullptr) {
    task_->error_ = std::current_exception();
    return;
  }
  ReportUnobserved(std::current_exception());
}

void TaskBase::ReportIfUnobserved() noexcept {
  if (!(flags_ & Observed)) ReportUnobserved(error_);
}

}  // namespace OrvModel::Detail
