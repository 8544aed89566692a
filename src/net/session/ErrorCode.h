#pragma once

#include <cstdint>

namespace OrvModel {

// Error codes servers put into the Error of responses. Above ERR_Exception a call fails with an
// RpcException; at or below it the call completes and the caller inspects Error.
struct ErrorCode {
  static constexpr int32_t ERR_Success = 0;
  static constexpr int32_t ERR_NotFoundActor = 2;
  static constexpr int32_t ERR_ActorNoActorComponent = 3;
  static constexpr int32_t ERR_ActorTimeOut = 4;
  static constexpr int32_t ERR_AccountOrPasswordError = 102;
  static constexpr int32_t ERR_SessionActorError = 103;
  static constexpr int32_t ERR_NotFoundUnit = 104;
  static constexpr int32_t ERR_ConnectGateKeyError = 105;
  static constexpr int32_t ERR_LSInfo = 200;
  static constexpr int32_t ERR_SignError = 201;
  static constexpr int32_t ERR_TokenError = 202;
  static constexpr int32_t ERR_RoleAlreadyExist = 203;
  static constexpr int32_t ERR_NickNameAlreadyUse = 204;
  static constexpr int32_t ERR_RoleNoExist = 205;
  static constexpr int32_t ERR_EnterMapFail = 206;
  static constexpr int32_t ERR_TransferMapFail = 207;
  static constexpr int32_t ERR_CreateFightUnitFail = 208;
  static constexpr int32_t ERR_Exception = 1000;
  static constexpr int32_t ERR_NotEnoughSoulPoint = 2000;
  static constexpr int32_t ERR_RpcFail = 2001;
  static constexpr int32_t ERR_SocketDisconnected = 2002;
  static constexpr int32_t ERR_ReloadFail = 2003;
  static constexpr int32_t ERR_ActorLocationNotFound = 2004;
};

}  // namespace OrvModel
