package keel.standins;

import java.util.ArrayList;
import java.util.List;

/** What a stand-in was asked, in order, from any thread; tests take it as one text. */
public final class Recorder {
    private final List<String> events = new ArrayList<>();

    public synchronized void record(String event) { events.add(event); }

    /** The events so far, joined by "|", and forgets them. */
    public synchronized String take() {
        String joined = String.join("|", events);
        events.clear();
        return joined;
    }
}
