package android.app;

import android.content.Context;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/** Test stand-in of the device's activity, with a UI thread of its own named "ui". */
public class Activity extends Context {
    private final Context application = new Context("application");
    private final ExecutorService uiThread = Executors.newSingleThreadExecutor(task -> {
        Thread thread = new Thread(task, "ui");
        thread.setDaemon(true);
        return thread;
    });

    public Activity() { super("activity"); }

    public Context getApplicationContext() { return application; }

    public void runOnUiThread(Runnable action) { uiThread.execute(action); }

    /** Waits until every task posted to the UI thread so far has run. */
    public void drainUiThread() throws InterruptedException, ExecutionException {
        uiThread.submit(() -> {}).get();
    }
}
