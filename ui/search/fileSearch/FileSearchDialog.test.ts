// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import type { SearchRequest } from '@/service/types'
import type { FileSearchOptions } from '../options/fileSearchOptions'
import FileSearchDialog from './FileSearchDialog.vue'
import type { EmbeddedRecordRules } from './embeddedSearch'

// The kit's style sheets are the browser's business.
vi.mock('element-plus/es/components/button/style/css', () => ({}))
vi.mock('element-plus/es/components/dialog/style/css', () => ({}))

// A stand-in for the embedded file-name view: what the dialog reads and sets, and how many were made.
type StandIn = { options: FileSearchOptions; advancedExpression: boolean; setFields: ReturnType<typeof vi.fn> }
const made = vi.hoisted((): StandIn[] => [])
vi.mock('./FileSearchView.vue', async () => {
  const { defineComponent, h, reactive } = await import('vue')
  const { defaultFileSearchOptions } = await import('../options/fileSearchOptions')
  return {
    default: defineComponent({
      name: 'FileSearchView',
      setup(_props, { expose }) {
        const view: StandIn = reactive({
          options: defaultFileSearchOptions(),
          advancedExpression: false,
          setFields: vi.fn((fields: Partial<FileSearchOptions>) => void Object.assign(view.options, fields)),
        })
        made.push(view)
        expose(view)
        return () => h('div', { class: 'embedded-view' })
      },
    }),
  }
})

const record = (search_content: string): SearchRequest => ({ search_content, start: 0, end: 1 }) as SearchRequest
const rules: EmbeddedRecordRules = {
  fieldsOf: (r) => ({ search_content: `loaded:${r.search_content}` }),
  recordOf: (options, advanced) => record(`${advanced ? 'as typed' : 'rewritten'}:${options.search_content}`),
}

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  made.length = 0
  document.body.innerHTML = ''
})

async function render(props: Record<string, unknown> = {}) {
  wrapper = mount(FileSearchDialog, {
    props: {
      open: false,
      modelValue: record('stored'),
      title: 'T',
      width: '50%',
      rules,
      cancelText: 'Cancel',
      saveText: 'Save',
      buttonClass: 'x',
      ...props,
    },
    attachTo: document.body,
  })
  return wrapper
}

/** Opens the dialog as its parent does and lets it finish opening. */
async function open(w: VueWrapper) {
  await w.setProps({ open: true })
  await nextTick()
  w.findComponent({ name: 'ElDialog' }).vm.$emit('opened')
  await nextTick()
}

const button = (name: string) => document.querySelector<HTMLButtonElement>(`.x-${name}`)!

describe('the file-name search dialog', () => {
  it('loads the record once it has opened and gives the record the view stands for on Save, without closing', async () => {
    const w = await render()
    await open(w)
    expect(made).toHaveLength(1)
    expect(made[0]!.setFields).toHaveBeenCalledWith({ search_content: 'loaded:stored' })
    expect(made[0]!.advancedExpression).toBe(false)
    button('save').click()
    await nextTick()
    expect(w.emitted('update:modelValue')).toEqual([[record('rewritten:loaded:stored')]])
    expect(w.emitted('update:open')).toBeUndefined()
  })

  it('shows a stored record as it stands: advanced expression on, so Save keeps its text', async () => {
    const w = await render({ asStored: true })
    await open(w)
    expect(made[0]!.advancedExpression).toBe(true)
    button('save').click()
    expect(w.emitted('update:modelValue')).toEqual([[record('as typed:loaded:stored')]])
  })

  it('without a record leaves the view as it is; Cancel only closes', async () => {
    const w = await render({ modelValue: null })
    await open(w)
    expect(made[0]!.setFields).not.toHaveBeenCalled()
    button('cancel').click()
    expect(w.emitted('update:open')).toEqual([[false]])
    expect(w.emitted('update:modelValue')).toBeUndefined()
  })

  it.each([
    ['a view without options', () => void (made[0]!.options = null as never), 'noOptions'],
    [
      'options that do not build',
      () =>
        void (rules.recordOf = () => {
          throw new Error('bad')
        }),
      'buildFailed',
    ],
  ])('Save with %s gives no record but says why', async (_case, spoil, kind) => {
    const recordOf = rules.recordOf
    try {
      const w = await render()
      await open(w)
      spoil()
      button('save').click()
      expect(w.emitted('update:modelValue')).toBeUndefined()
      expect(w.emitted('failed')![0]![0]).toMatchObject({ kind })
    } finally {
      rules.recordOf = recordOf
    }
  })

  it.each([
    ['a new view at each opening', false, 2],
    ['one view for every opening', true, 1],
  ])('makes %s', async (_case, keepView, views) => {
    const w = await render({ keepView })
    await open(w)
    await w.setProps({ open: false })
    await nextTick()
    await open(w)
    expect(made).toHaveLength(views)
  })
})
