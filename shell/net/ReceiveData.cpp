#include "shell/net/ReceiveData.h"

namespace keel {

ReceiveData::Pool& ReceiveData::queue() {
    static Pool pool;
    return pool;
}

std::unique_ptr<ReceiveData> ReceiveData::GetOne() {
    std::unique_ptr<ReceiveData> record;
    if (queue().try_dequeue(record)) return record;
    return std::make_unique<ReceiveData>();
}

void ReceiveData::Return(std::unique_ptr<ReceiveData> record) {
    if (record) queue().enqueue(std::move(record));
}

}  // namespace keel
