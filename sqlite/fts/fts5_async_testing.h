/*
** Test controls of the background indexer. Only tests include this header.
*/
#ifndef VONMIR_SQLITE_FTS_FTS5_ASYNC_TESTING_H
#define VONMIR_SQLITE_FTS_FTS5_ASYNC_TESTING_H

#include "sqlite3.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The worker's pause between rounds and before each retry of its attach
** (1000 ms unless set; 0 or less restores that). */
void sqlite3_fts5_async_test_set_pause(int ms);

/* Called on the worker's thread after each batch that executed tasks has
** ended its transaction: full batch or delta batch, the number of tasks
** taken from the queue, and the position written with them. None removes it. */
typedef void (*Fts5AsyncBatchObserver)(void *arg, int isFull, int taskCount,
                                       sqlite3_int64 nextRowid);
void sqlite3_fts5_async_test_set_observer(Fts5AsyncBatchObserver observer, void *arg);

/* Non-zero makes the next starts fail to create their worker thread. */
void sqlite3_fts5_async_test_fail_thread_create(int fail);

#ifdef __cplusplus
}
#endif

#endif /* VONMIR_SQLITE_FTS_FTS5_ASYNC_TESTING_H */
