// The work queues' semaphores, threads and sleep on Windows.
#ifdef _WIN32
#include "platform/system.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void* create_work_semaphore(int32_t maximum) {
    return CreateSemaphoreExA(nullptr, 0, maximum, nullptr, 0, SEMAPHORE_ALL_ACCESS);
}

int32_t release_work_semaphore(void* semaphore) {
    return ReleaseSemaphore((HANDLE)semaphore, 1, nullptr) ? 1 : 0;
}

void wait_work_semaphore(void* semaphore) {
    WaitForSingleObjectEx((HANDLE)semaphore, INFINITE, FALSE);
}

static DWORD WINAPI worker_entry(LPVOID queue) {
    worker_thread((WorkQueue*)queue);
}

int32_t start_worker_thread(WorkQueue* queue) {
    HANDLE thread = CreateThread(nullptr, 0, worker_entry, queue, 0, nullptr);
    if (!thread) return 0;
    CloseHandle(thread);
    return 1;
}

void sleep_milliseconds(int32_t ms) {
    Sleep(ms > 0 ? (DWORD)ms : 0);
}
#endif
