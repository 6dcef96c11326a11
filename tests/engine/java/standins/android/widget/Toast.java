package android.widget;

import android.content.Context;
import keel.standins.Recorder;

/** Test stand-in of the device's toast: records what is made and shown, and on which thread. */
public class Toast {
    public static final int LENGTH_SHORT = 0;
    public static final int LENGTH_LONG = 1;

    private static final Recorder EVENTS = new Recorder();

    private final CharSequence text;

    private Toast(CharSequence text) { this.text = text; }

    public static Toast makeText(Context context, CharSequence text, int duration) {
        record("makeText " + context + " " + text + " " + duration + " on " + Thread.currentThread().getName());
        return new Toast(text);
    }

    public static Toast makeText(Context context, int resId, int duration) {
        record("makeText resource " + resId);
        return new Toast("#" + resId);
    }

    public void show() { record("show " + text + " on " + Thread.currentThread().getName()); }

    private static void record(String event) { EVENTS.record(event); }

    /** The events so far, joined by "|", and forgets them. */
    public static String takeEvents() { return EVENTS.take(); }
}
