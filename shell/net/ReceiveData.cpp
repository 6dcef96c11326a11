/*
 * Recycles ReceiveData records through one process-wide pool: GetOne reuses a pooled record or
 * allocates one when there is none, and Return trims the payload before pushing the record back.
 */
#include "shell/net/ReceiveData.h"

#include <new>

#include "shell/net/detail/BoundedRing.h"

namespace keel {
namespace {

class RecordPool {
public:
    std::unique_ptr<ReceiveData> Pop() { return std::unique_ptr<ReceiveData>(ring_.Pop()); }
    void Push(std::unique_ptr<ReceiveData> record) {
        // Ownership passes to the ring only when Push succeeds; a refused record is deleted as the
        // parameter goes away.
        if (ring_.Push(record.get())) record.release();
    }
    size_t Size() const { return ring_.Size(); }

private:
    detail::BoundedRing<ReceiveData> ring_{ReceiveData::PoolCapacity};
};

// Never destroyed: clients held by static objects return their records during exit.
RecordPool& Pool() {
    alignas(RecordPool) static unsigned char storage[sizeof(RecordPool)];
    // Placement new registers no destructor to run at exit.
    static RecordPool* pool = new (storage) RecordPool;
    return *pool;
}

}  // namespace

std::unique_ptr<ReceiveData> ReceiveData::GetOne() {
    if (auto record = Pool().Pop()) return record;
    return std::make_unique<ReceiveData>();
}

void ReceiveData::Return(std::unique_ptr<ReceiveData> record) {
    if (!record) return;
    record->TrimPayload();
    Pool().Push(std::move(record));
}

size_t ReceiveData::PoolSize() { return Pool().Size(); }

}  // namespace keel
