#include "framework/zavaz_api.h"

#include "framework/base_service.h"
#include "framework/messaging_runtime.h"
#include "framework/service_table.h"

using ks::base::scoped_refptr;
using ks::framework::BaseService;
using ks::framework::ServiceTable;

int __stdcall ZAVAZ_Initialize() {
  ks::framework::StartMessagingRuntime();
  return 0;
}

int __stdcall ZAVAZ_UnInitialize() {
  ks::framework::StopMessagingRuntime();
  return 0;
}

void* __stdcall ZAVAZ_Connect(int mode, const char* name) {
  ks::framework::StartMessagingRuntime();
  constexpr int kModeBits = BaseService::kServerMode | BaseService::kClientMode;
  if ((mode & kModeBits) == 0 || !name) return nullptr;
  ServiceTable* table = ServiceTable::Get();
  bool exists = false;
  BaseService* open = table->Reconnect(name, mode, &exists);
  if (exists) return open;  // null when the modes share no bit

  scoped_refptr<BaseService> service(new BaseService(mode & kModeBits));
  if (!service->Init(name)) return nullptr;  // dropping it shuts it down
  BaseService* handle = service.get();
  // A service of that name opened meanwhile by another thread is replaced
  // and goes here, outside the table's lock.
  scoped_refptr<BaseService> replaced = table->Insert(std::move(service));
  return handle;
}

int __stdcall ZAVAZ_ShutDown(void* handle) {
  ServiceTable* table = ServiceTable::Get();
  scoped_refptr<BaseService> removed;
  if (!table->Release(handle, &removed)) return -1;
  removed = nullptr;  // the last reference: shuts the service down
  if (table->Empty()) ks::framework::StopMessagingRuntime();
  return 0;
}

int __stdcall ZAVAZ_GetCommunicationID(void* handle) {
  if (!ServiceTable::Get()->Contains(handle)) return -1;
  return static_cast<BaseService*>(handle)->communication_id();
}

int __stdcall ZAVAZ_RegisterStatusCallback(ZAVAZ_StatusCallback callback, void* user_data) {
  for (const scoped_refptr<BaseService>& service : ServiceTable::Get()->Snapshot())
    service->RegisterStatusCallback(callback, user_data);
  return 0;
}

int __stdcall ZAVAZ_AddListener(void* handle, ZAVAZ_Listener listener, void* user_data) {
  if (!ServiceTable::Get()->Contains(handle)) return -1;
  static_cast<BaseService*>(handle)->AddMessageCallback(listener, user_data);
  return 0;
}

int __stdcall ZAVAZ_RemoveListener(ZAVAZ_Listener listener, void*) {
  for (const scoped_refptr<BaseService>& service : ServiceTable::Get()->Snapshot())
    service->RemoveMessageCallback(listener);
  return 0;
}

int __stdcall ZAVAZ_Send(int target, const void* data, int size) {
  const std::vector<scoped_refptr<BaseService>> services = ServiceTable::Get()->Snapshot();
  if (services.empty()) return 1;
  if (!data || size <= 0) return -1;
  // One copy, shared by every service's send: the caller may reuse its
  // bytes as soon as this returns.
  const scoped_refptr<ks::ipc::MessageBuffer> buffer(
      new ks::ipc::MessageBuffer(data, static_cast<size_t>(size)));
  bool queued = false;
  for (const scoped_refptr<BaseService>& service : services) {
    if (service->SendAsync(target, buffer)) queued = true;
  }
  return queued ? 0 : 1;
}
