// The longest task of a page's main thread, from a trace recorded through the DevTools protocol. On a loaded
// machine a task's wall time also counts the time its thread waited for a core, so its own CPU time is given too.

const isTask = (event) => (event.name === 'ThreadControllerImpl::RunTask' || event.name === 'RunTask') && event.ph === 'X'

/**
 * Starts recording. The page sets the performance mark `mark` once recording runs; it names the page's main
 * thread and the moment from which tasks count. Only tasks of `keepFromMs` or more are kept while recording (a
 * long run makes millions of events). `stop()` ends the recording and resolves to the longest task in wall time
 * and its CPU time, and the most CPU time of one task, in ms; null when the mark was not seen.
 */
export async function traceLongestTask(cdp, mark, { keepFromMs = 0 } = {}) {
  const kept = []
  let marked = null
  const collect = (e) => {
    for (const event of e.value) {
      if (event.name === mark) marked = event
      else if (isTask(event) && event.dur >= keepFromMs * 1000) kept.push(event)
    }
  }
  cdp.on('Tracing.dataCollected', collect)
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['toplevel', 'blink.user_timing'] }, transferMode: 'ReportEvents' })
  return async function stop() {
    const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve))
    await cdp.send('Tracing.end')
    await complete
    cdp.off('Tracing.dataCollected', collect)
    if (!marked) return null
    const tasks = kept.filter((t) => t.pid === marked.pid && t.tid === marked.tid && t.ts + t.dur >= marked.ts)
    const longest = tasks.reduce((a, b) => (b.dur > (a?.dur ?? -1) ? b : a), null)
    return { wall: (longest?.dur ?? 0) / 1000, cpu: (longest?.tdur ?? 0) / 1000, maxCpu: Math.max(0, ...tasks.map((t) => t.tdur ?? 0)) / 1000 }
  }
}
