/*
 * Provides event ids as compile-time C strings, usable both in an EventAttribute and in a call to
 * EventSystem::Run. The event system keys its handler lists by the text and not by the pointer, so
 * an equal literal reaches the same handlers. A difference of one letter or of case makes Run find
 * no list and return without an error.
 */
#pragma once

namespace OrvModel {

// The event ids known to the runtime (name and value are equal).
struct EventIdType {
  static constexpr const char* RecvHotfixMessage = "RecvHotfixMessage";
  static constexpr const char* BehaviorTreeRunTreeEvent = "BehaviorTreeRunTreeEvent";
  static constexpr const char* BehaviorTreeOpenEditor = "BehaviorTreeOpenEditor";
  static constexpr const char* BehaviorTreeClickNode = "BehaviorTreeClickNode";
  static constexpr const char* BehaviorTreeAfterChangeNodeType = "BehaviorTreeAfterChangeNodeType";
  static constexpr const char* BehaviorTreeCreateNode = "BehaviorTreeCreateNode";
  static constexpr const char* BehaviorTreePropertyDesignerNewCreateClick = "BehaviorTreePropertyDesignerNewCreateClick";
  static constexpr const char* BehaviorTreeMouseInNode = "BehaviorTreeMouseInNode";
  static constexpr const char* BehaviorTreeConnectState = "BehaviorTreeConnectState";
  static constexpr const char* BehaviorTreeReplaceClick = "BehaviorTreeReplaceClick";
  static constexpr const char* BehaviorTreeRightDesignerDrag = "BehaviorTreeRightDesignerDrag";
  static constexpr const char* SessionRecvMessage = "SessionRecvMessage";
  // The spelling is part of the key: a handler registered under "NumericChange" would not be
  // called for this id.
  static constexpr const char* NumbericChange = "NumbericChange";
  static constexpr const char* MessageDeserializeFinish = "MessageDeserializeFinish";
  static constexpr const char* SceneChange = "SceneChange";
  static constexpr const char* FrameUpdate = "FrameUpdate";
  static constexpr const char* LoadingBegin = "LoadingBegin";
  static constexpr const char* LoadingFinish = "LoadingFinish";
  static constexpr const char* TestHotfixSubscribModelEvent = "TestHotfixSubscribModelEvent";
  // Text like the other ids, so it gives no numeric bound or count.
  static constexpr const char* MaxModelEvent = "MaxModelEvent";
};

}  // namespace OrvModel
