#include "shell/net/ReceiveData.h"

#include "shell/net/detail/BoundedRing.h"

namespace keel {
namespace {

// What the pool keeps once a backlog has drained (about 1 MiB of records); the rest is freed.
constexpr size_t PoolCapacity = 16384;

class RecordPool {
public:
    ~RecordPool() {
        while (std::unique_ptr<ReceiveData> record{ring_.Pop()}) {
        }
    }

    std::unique_ptr<ReceiveData> Pop() { return std::unique_ptr<ReceiveData>(ring_.Pop()); }
    void Push(std::unique_ptr<ReceiveData> record) {
        if (ring_.Push(record.get())) record.release();
    }
    size_t Size() const { return ring_.Size(); }

private:
    detail::BoundedRing<ReceiveData> ring_{PoolCapacity};
};

RecordPool& Pool() {
    static RecordPool pool;
    return pool;
}

}  // namespace

std::unique_ptr<ReceiveData> ReceiveData::GetOne() {
    if (auto record = Pool().Pop()) return record;
    return std::make_unique<ReceiveData>();
}

void ReceiveData::Return(std::unique_ptr<ReceiveData> record) {
    if (!record) return;
    record->data.Reset();
    Pool().Push(std::move(record));
}

size_t ReceiveData::PoolSize() { return Pool().Size(); }

}  // namespace keel
