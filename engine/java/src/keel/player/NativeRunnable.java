package keel.player;

import java.lang.ref.Cleaner;

/**
 * A Runnable whose run() calls a C++ task. The task is released once this object has been
 * collected, so Java code may keep it and run it as often as it likes.
 */
public final class NativeRunnable implements Runnable {
    private static final Cleaner CLEANER = Cleaner.create();

    private final long task;

    private NativeRunnable(long task) {
        this.task = task;
        CLEANER.register(this, () -> release(task));
    }

    @Override
    public void run() {
        run(task);
    }

    private static native void run(long task);

    private static native void release(long task);
}
