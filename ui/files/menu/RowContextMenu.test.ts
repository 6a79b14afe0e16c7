// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import { createCatalogue } from '@/frame/i18n'
import { createMemoryStorage } from '@/service/preferenceStore'
import type { FileEntry } from '@/service/types'
import RowContextMenu from './RowContextMenu.vue'
import { useRowContextMenu, type UseRowContextMenuReturn } from './useRowContextMenu'
import type { FileList } from './entries'

const file: FileEntry = {
  name: '<b>x</b>.txt',
  server_name: 'local',
  full_path: '/srv/<b>x</b>.txt',
  ext: 'txt',
  size: 1,
  modified: 0,
  folder: false,
}

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

function render(list: FileList = 'search') {
  const onSelect = vi.fn()
  const menu = useRowContextMenu({ list, onSelect })
  const i18n = createCatalogue(createMemoryStorage({ locale: 'en' }))
  wrapper = mount(RowContextMenu, { props: { menu }, global: { plugins: [i18n] }, attachTo: document.body })
  return { menu, onSelect }
}

const items = () => [...document.querySelectorAll<HTMLElement>('.row-context-menu__entry')]

async function open(menu: UseRowContextMenuReturn, keyboard = false) {
  if (keyboard) menu.showKeyboardContextMenu(file, { top: 50, right: 600, height: 20 })
  else menu.openWithMouse({ clientX: 10, clientY: 20, preventDefault: () => {} }, file)
  await nextTick()
  await nextTick()
}

describe('RowContextMenu', () => {
  it('shows the catalogue labels of the file-name view and runs a clicked entry', async () => {
    const { menu, onSelect } = render()
    expect(items()).toHaveLength(0)
    await open(menu)
    expect(items().map((el) => el.textContent?.trim())).toEqual([
      'Open',
      'Open as Admin',
      'Show in Folder',
      'Enter Parent Folder',
      'Preview',
      'Download',
      'Copy Meta Data',
      'Copy',
      'Cut',
    ])
    items()[2].click()
    expect(onSelect).toHaveBeenCalledWith('showInFolder', file)
    await nextTick()
    expect(items()).toHaveLength(0)
  })

  it('marks the keyboard highlight and follows it', async () => {
    const { menu } = render()
    await open(menu, true)
    const highlighted = () => document.querySelector('.is-highlighted')?.getAttribute('data-entry')
    expect(highlighted()).toBe('open')
    menu.handleMenuKey({ key: 'ArrowDown', preventDefault: () => {} })
    await nextTick()
    expect(highlighted()).toBe('openAsAdmin')
  })

  it('closes on a click outside but not on a click inside', async () => {
    const { menu } = render()
    await open(menu)
    document.querySelector<HTMLElement>('.row-context-menu')!.click()
    expect(menu.contextMenuVisible.value).toBe(true)
    document.body.click()
    expect(menu.contextMenuVisible.value).toBe(false)
  })

  it("shows the launcher panel's labels from the shared menu group", async () => {
    const { menu } = render('launcherPanel')
    await open(menu)
    expect(items().map((el) => el.textContent?.trim())).toEqual([
      'Open',
      'Open as Admin',
      'Show in Folder',
      'Preview',
      'Copy Path',
      'Copy',
      'Cut',
    ])
  })
})
